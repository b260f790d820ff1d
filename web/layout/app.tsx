export function App() {
  return <div className="p-6 text-white">Orvane</div>;
}
