// The interactive slide pieces of the presentation view.
export * from './geometry';
export * from './navigatorModel';
export * from './presenterModel';
export * from './slideClipboard';
export * from './clipboardHandlers';
export * from './slideImages';
export * from './slideLook';
export { PresentationHistory } from './presentationHistory';
export { SlideCanvas, COMPONENT_DRAG_TYPE, type SlideCanvasProps, type CanvasBlockKind } from './SlideCanvas';
export { SlideNavigator, type SlideNavigatorProps } from './SlideNavigator';
export { SlidePresenter, type SlidePresenterProps } from './SlidePresenter';
export { ComponentInspector, InsertPalette, type ComponentInspectorProps, type InsertPaletteProps } from './ComponentPropertiesPanel';
