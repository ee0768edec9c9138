// Points the diagram engine at its fonts inside the bundle. Imported before
// the engine so its font faces are made with these addresses.
import { ENGINE_ASSET_FOLDER } from './engineAssetFolder';

declare global {
  interface Window {
    EXCALIDRAW_ASSET_PATH?: string | string[];
  }
}

// An absolute address: the engine resolves "./"-style paths against the
// page's origin, which a custom scheme may not have.
window.EXCALIDRAW_ASSET_PATH = new URL(ENGINE_ASSET_FOLDER, document.baseURI).href;
