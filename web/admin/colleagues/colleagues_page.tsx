import PlaceholderPage from "@/layout/placeholder_page";

export default function ColleaguesPage() {
  return <PlaceholderPage title="同事" />;
}
