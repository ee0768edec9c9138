// The first script in <head>: the runtime must already be there.
window.runtimeAtHead = typeof window.nuvraRuntime === 'object' && typeof window.nuvraRuntime.call === 'function';
