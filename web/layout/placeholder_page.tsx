import { PageHeader } from "./page_header";

/** Stand-in for a page whose feature has not been built yet. */
export default function PlaceholderPage(props: { title: string }) {
  return (
    <div>
      <PageHeader title={props.title} />
      <p className="text-sm text-fg-muted">此功能正在建设中</p>
    </div>
  );
}
