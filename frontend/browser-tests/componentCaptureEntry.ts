// Test entry: the PowerPoint export's picture step with the page's own
// capture tools, on whatever deck the test hands in.
import './processShim';
import type { NativeDocument } from '../src/document/types';
import { componentCaptureTools } from '../src/slides/componentCapture';
import { withComponentFallbacks } from '../src/slides/componentFallbacks';

(window as unknown as { nuvraTest: unknown }).nuvraTest = {
  withFallbacks: (document: NativeDocument) => withComponentFallbacks(document, componentCaptureTools),
};
