import PlaceholderPage from "@/layout/placeholder_page";

export default function PlatformsPage() {
  return <PlaceholderPage title="平台" />;
}
