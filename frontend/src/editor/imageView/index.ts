export { ImageNodeView, IMAGE_POS_MIME } from './ImageNodeView';
export { ImageNodeWithView, InlineImageNodeWithView, withImageViews } from './imageViewExtensions';
export { DrawingLayer, useDrawingLayerRegistry, drawingLayersOf, readSurfaceMetrics, type DrawingTier } from './drawingLayers';
export { WrapToolbar } from './WrapToolbar';
export { ContourEditor } from './ContourEditor';
export { LayoutDialog } from './LayoutDialog';
export { applyWrapChange, updateImageAttrs, finishImageMove, resetImageSize } from './imageCommands';
export * from './imageGeometry';
