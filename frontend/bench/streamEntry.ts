// Bench entry: the panel's per-chunk work on a streaming reply, in the page:
// the incremental renderer it uses, and the whole answer redone per chunk.
import { streamingHtml } from '../src/assistant/panel/answer';
import { StreamRenderer } from '../src/assistant/panel/streamRender';

(window as unknown as { nuvraTest: unknown }).nuvraTest = {
  streamingHtml,
  renderer(host: HTMLElement) {
    const settled = document.createElement('div');
    const tail = document.createElement('div');
    host.replaceChildren(settled, tail);
    return new StreamRenderer({ settled, tail }, false);
  },
};
