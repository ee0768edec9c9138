export { HomeScreen, KIND_LABELS, type HomeOpenDocument, type HomeScreenProps, type StudySection } from './HomeScreen';
export * from './newDocuments';
export * from './openFlows';
export * from './recentDocuments';
