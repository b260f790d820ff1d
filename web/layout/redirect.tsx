import { useEffect } from "react";
import { useLocation, useNavigate } from "react-router";

/** The route path in the page address right now (hash routing), without its query. */
function address_path(): string {
  const route = window.location.hash.replace(/^#/, "") || "/";
  return route.split("?")[0];
}

/**
 * Replaces the current history entry with `to`. Unlike a redirect that acts only when
 * it first appears, it also acts when the address comes back to its route before the
 * target was shown: the router holds the previous screen (this one) while a lazy page
 * loads, so a return here during that time looks like no change to it, and the user
 * would stay on a route that shows nothing.
 */
export function Redirect(props: { to: string }) {
  const { to } = props;
  const navigate = useNavigate();
  const { pathname } = useLocation();
  useEffect(() => {
    navigate(to, { replace: true });
    const on_address_change = () => {
      if (address_path() === pathname) navigate(to, { replace: true });
    };
    window.addEventListener("popstate", on_address_change);
    return () => window.removeEventListener("popstate", on_address_change);
  }, [navigate, to, pathname]);
  return null;
}
