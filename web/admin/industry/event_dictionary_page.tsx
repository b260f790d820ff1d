import PlaceholderPage from "@/layout/placeholder_page";

export default function EventDictionaryPage() {
  return <PlaceholderPage title="事件字典" />;
}
