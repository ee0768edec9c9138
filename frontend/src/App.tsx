// Root of the web interface; screens mount here.
export function App() {
  return <div className="nuvra-app" data-testid="app-root" />;
}
