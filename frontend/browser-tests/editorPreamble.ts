// Library bundles keep React's NODE_ENV checks; give them a value before React loads.
const g = globalThis as { process?: { env: Record<string, string> } };
g.process ??= { env: { NODE_ENV: 'development' } };
export {};
