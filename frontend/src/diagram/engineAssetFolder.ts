// Where the diagram engine's fonts sit in the bundle, relative to the page.
export const ENGINE_ASSET_FOLDER = 'assets/diagram-engine/';
