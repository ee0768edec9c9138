// Test entry: one editable slide canvas kept in step with its deck.
import './processShim';
import { useState } from 'react';
import { createRoot } from 'react-dom/client';
import type { NativeDocument } from '../src/document/types';
import { DEFAULT_THEME, readPresentationState } from '../src/slides/presentationState';
import { deriveSlides, setBlockFrames } from '../src/slides/slideModel';
import { SlideCanvas } from '../src/slides/canvas/SlideCanvas';

type Api = { mount(document: NativeDocument): void; state(): unknown; commits: number };
const api: Api = { mount, state: () => undefined, commits: 0 };

function Deck({ initial }: { initial: NativeDocument }) {
  const [document, setDocument] = useState(initial);
  const [selection, setSelection] = useState<{ ids: string[]; primary: string | null }>({ ids: [], primary: null });
  api.state = () => readPresentationState(document);
  const slides = deriveSlides(document);
  return (
    <div style={{ width: 960, margin: '40px' }}>
      <SlideCanvas
        slide={slides[0]}
        theme={DEFAULT_THEME}
        editable
        slideCount={slides.length}
        selectedBlockId={selection.primary}
        selectedBlockIds={selection.ids}
        onSelectionChange={(ids, primary) => setSelection({ ids, primary })}
        onChangeFrames={(frames) => {
          api.commits++;
          setDocument((d) => setBlockFrames(d, frames));
        }}
      />
    </div>
  );
}

function mount(document: NativeDocument) {
  const host = window.document.createElement('div');
  window.document.body.appendChild(host);
  createRoot(host).render(<Deck initial={document} />);
}

(window as unknown as { nuvraTest: Api }).nuvraTest = api;
