import PlaceholderPage from "@/layout/placeholder_page";

export default function PricingPage() {
  return <PlaceholderPage title="计费定价" />;
}
