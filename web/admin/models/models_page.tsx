import PlaceholderPage from "@/layout/placeholder_page";

export default function ModelsPage() {
  return <PlaceholderPage title="模型" />;
}
