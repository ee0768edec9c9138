export { createBlankDiagramDocument, readDiagramPayload, writeDiagramScene, DIAGRAM_EXTENSION_KEY, DEFAULT_DIAGRAM_SCENE, type DiagramPayload } from './diagramPayload';
