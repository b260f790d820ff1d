import PlaceholderPage from "@/layout/placeholder_page";

export default function IndustryPacksPage() {
  return <PlaceholderPage title="行业包" />;
}
