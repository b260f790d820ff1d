/** `/accounts`: the accounts themselves live in the sidebar group. */
export default function EmptyPage() {
  return <div />;
}
