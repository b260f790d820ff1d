/** Whether moving from `from` to `to` closes the session drawer: every route change does, except between / and /dashboard. */
export function route_change_closes_drawer(from: string, to: string): boolean {
  if (from === to) return false;
  const home = (path: string) => path === "/" || path === "" || path === "/dashboard";
  return !(home(from) && home(to));
}
