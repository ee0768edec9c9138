// Library builds leave React's process.env checks in place, and the test
// build emits development JSX: pick React's development build to match.
const scope = globalThis as { process?: { env: Record<string, string> } };
scope.process ??= { env: { NODE_ENV: 'development' } };
export {};
