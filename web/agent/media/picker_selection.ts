/** A click on an entry: single mode keeps one (or none); otherwise click order is kept. */
export function toggle_selection(selection: readonly string[], id: string, single: boolean): string[] {
  const selected = selection.includes(id);
  if (single) return selected ? [] : [id];
  return selected ? selection.filter((s) => s !== id) : [...selection, id];
}
