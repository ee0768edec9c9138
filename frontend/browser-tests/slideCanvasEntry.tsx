// Test entry: one editable slide canvas kept in step with its deck.
import './processShim';
import { useState } from 'react';
import { createRoot } from 'react-dom/client';
import type { NativeDocument } from '../src/document/types';
import { DEFAULT_THEME, effectiveTheme, readPresentationState } from '../src/slides/presentationState';
import { deriveSlides, setBlockFrames } from '../src/slides/slideModel';
import { SlideCanvas } from '../src/slides/canvas/SlideCanvas';
import { SlideNavigator } from '../src/slides/canvas/SlideNavigator';
import type { SlideTextStyle } from '../src/slides/canvas/slideLook';

type Api = { mount(document: NativeDocument): void; mountPane(document: NativeDocument, textStyle: SlideTextStyle): void; state(): unknown; commits: number };
const api: Api = { mount, mountPane, state: () => undefined, commits: 0 };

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

// The slide list beside a read-only canvas, as the presentation pane lays them out.
function mountPane(document: NativeDocument, textStyle: SlideTextStyle) {
  const host = window.document.createElement('div');
  window.document.body.appendChild(host);
  const slides = deriveSlides(document);
  const theme = effectiveTheme(readPresentationState(document));
  const none = () => undefined;
  createRoot(host).render(
    <div style={{ display: 'flex', width: 1200, height: 700 }}>
      <SlideNavigator slides={slides} selectedIndex={0} theme={theme} onSelect={none} onAdd={none} onDelete={none} onMove={none} />
      <div className="pane-stage" style={{ flex: 1, minWidth: 0, padding: 24 }}>
        <SlideCanvas slide={slides[0]} theme={theme} textStyle={textStyle} />
      </div>
    </div>,
  );
}

(window as unknown as { nuvraTest: Api }).nuvraTest = api;
