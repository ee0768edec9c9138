// Styles of the canvas, navigator and presenter, added to the page once.
const CSS = `
.nuvra-slide { position: relative; width: 100%; aspect-ratio: 16 / 9; min-height: 360px; container-type: inline-size; overflow: hidden;
  color: var(--slide-body-color); font-family: var(--slide-body-font), system-ui, sans-serif; font-size: 1.875cqw; user-select: none; touch-action: none; }
.nuvra-slide[data-thumbnail="true"] { min-height: 0; }
.nuvra-slide-backdrop { position: absolute; inset: 0; pointer-events: none; }
.nuvra-slide-backdrop > span { position: absolute; display: block; }
.nuvra-slide[data-template="clean-light"] .nuvra-backdrop-rule, .nuvra-slide[data-template="executive-slate"] .nuvra-backdrop-rule { left: 9%; top: 12%; width: 6%; height: 0.6%; background: var(--slide-accent); }
.nuvra-slide[data-template="midnight"] .nuvra-backdrop-grid { inset: 0; opacity: 0.08; background-image: linear-gradient(var(--slide-accent) 1px, transparent 1px), linear-gradient(90deg, var(--slide-accent) 1px, transparent 1px); background-size: 4cqw 4cqw; }
.nuvra-slide[data-template="editorial-violet"] .nuvra-backdrop-shape-1, .nuvra-slide[data-template="research-emerald"] .nuvra-backdrop-shape-1 { right: -6%; top: -10%; width: 30%; aspect-ratio: 1; border-radius: 50%; background: var(--slide-surface-color); }
.nuvra-slide-block { position: absolute; box-sizing: border-box; }
.nuvra-slide-block[data-selected="true"] { outline: 2px solid var(--slide-accent); outline-offset: 2px; }
.nuvra-slide-text { width: 100%; height: 100%; margin: 0; overflow: hidden; white-space: pre-wrap; overflow-wrap: anywhere; font: inherit; color: inherit; text-align: inherit; line-height: inherit; }
.nuvra-slide-text[data-clip="true"] { overflow-wrap: normal; text-overflow: ellipsis; }
textarea.nuvra-slide-text { display: block; resize: none; border: 0; padding: 0; background: transparent; outline: none; }
.nuvra-slide-block[data-role="title"] { font-family: var(--slide-display-font), system-ui, sans-serif; color: var(--slide-title-color); font-size: 3.4cqw; }
.nuvra-slide-block[data-role="subtitle"] { color: var(--slide-title-color); font-size: 2.2cqw; }
.nuvra-slide-block img { width: 100%; height: 100%; object-fit: contain; -webkit-user-drag: none; }
.nuvra-slide-table { width: 100%; height: 100%; border-collapse: collapse; font-size: 0.8em; }
.nuvra-slide-table td { border: 1px solid var(--slide-accent); padding: 0.3em 0.5em; vertical-align: top; background: var(--slide-surface-color); color: inherit; }
.nuvra-slide-table .nuvra-slide-text { height: auto; overflow-wrap: break-word; }
.nuvra-block-chrome { position: absolute; inset: 0; pointer-events: none; }
.nuvra-block-chrome button { position: absolute; pointer-events: auto; width: 22px; height: 22px; padding: 0; border-radius: 11px; border: 1px solid #94a3b8; background: #fff; color: #0f172a; font-size: 12px; line-height: 1; cursor: pointer; }
.nuvra-handle-move { left: -11px; top: -11px; cursor: move !important; }
.nuvra-handle-rotate { left: calc(50% - 11px); top: -30px; }
.nuvra-handle-delete { right: -11px; top: -11px; }
.nuvra-handle-insert { left: calc(50% - 11px); bottom: -30px; }
.nuvra-handle-resize { right: -11px; bottom: -11px; cursor: nwse-resize !important; }
.nuvra-marquee { position: absolute; border: 1px dashed var(--slide-accent); background: rgba(99, 102, 241, 0.08); pointer-events: none; z-index: 100000; }
.nuvra-radial-menu { position: absolute; width: 240px; height: 240px; border-radius: 50%; transform: translate(-50%, -50%); background: rgba(15, 23, 42, 0.12); z-index: 100001; }
.nuvra-radial-menu button { position: absolute; width: 62px; height: 62px; border-radius: 50%; border: 0; background: #fff; color: #0f172a; box-shadow: 0 2px 8px rgba(0,0,0,.2); cursor: pointer; }
.nuvra-navigator { display: flex; flex-direction: column; flex: none; width: 244px; height: 100%; min-height: 0; box-sizing: border-box;
  background: var(--nuvra-surface, #fff); color: var(--nuvra-text, #1f2333); border-right: 1px solid var(--nuvra-border, rgba(31, 35, 51, 0.14)); }
.nuvra-navigator > header { display: flex; flex-wrap: wrap; align-items: center; justify-content: space-between; gap: 8px; padding: 12px 12px 8px 16px; }
.nuvra-navigator > header h2 { margin: 0; font-size: 15px; font-weight: 650; }
.nuvra-navigator-list { position: relative; flex: 1; overflow-x: hidden; overflow-y: auto; }
.nuvra-navigator-item { position: absolute; left: 0; right: 0; height: 140px; box-sizing: border-box; padding: 8px 8px 8px 10px; cursor: pointer;
  display: grid; grid-template-columns: 18px minmax(0, 1fr) 24px; grid-template-rows: auto auto; column-gap: 6px; row-gap: 4px; align-items: start; }
.nuvra-navigator-item[aria-selected="true"] { background: var(--nuvra-accent-soft, rgba(97, 123, 255, 0.14)); }
.nuvra-navigator-number { grid-column: 1; grid-row: 1; font-size: 12px; line-height: 18px; text-align: right; color: var(--nuvra-text-muted, #4a5068); }
.nuvra-navigator-thumb { grid-column: 2; grid-row: 1; min-width: 0; pointer-events: none; border-radius: 4px; overflow: hidden; box-shadow: 0 0 0 1px var(--nuvra-border-strong, #cbd5e1); }
.nuvra-navigator-thumb-empty { width: 100%; aspect-ratio: 16 / 9; background: var(--nuvra-surface-muted, #f1f5f9); }
.nuvra-navigator-title { grid-column: 2; grid-row: 2; min-width: 0; overflow: hidden; white-space: nowrap; text-overflow: ellipsis; font-size: 12px; line-height: 16px; }
.nuvra-navigator-item > button { grid-column: 3; grid-row: 1; width: 24px; height: 24px; padding: 0; border-radius: 6px; line-height: 1; }
.nuvra-presenter { position: fixed; inset: 0; z-index: 2147483000; background: #000; display: flex; flex-direction: column; align-items: center; justify-content: center; }
.nuvra-presenter-stage { position: relative; width: min(100vw, calc(100vh * 16 / 9)); }
.nuvra-presenter-layer { position: absolute; inset: 0; }
.nuvra-presenter-bar { position: absolute; left: 0; right: 0; bottom: 0; display: flex; gap: 8px; align-items: center; padding: 8px; color: #fff; }
.nuvra-presenter-progress { flex: 1; height: 4px; background: rgba(255,255,255,.2); }
.nuvra-presenter-progress > div { height: 100%; background: #fff; }
`;

const STYLE_ID = 'nuvra-slide-canvas';

export function ensureCanvasStyles(doc: Document = document): void {
  if (doc.getElementById(STYLE_ID)) return;
  const style = doc.createElement('style');
  style.id = STYLE_ID;
  style.textContent = CSS;
  doc.head.appendChild(style);
}
