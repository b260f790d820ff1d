import PlaceholderPage from "@/layout/placeholder_page";

export default function GenerationPage() {
  return <PlaceholderPage title="技能/工具" />;
}
