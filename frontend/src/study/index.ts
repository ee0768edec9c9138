export * from './corvelTypes';
export * from './corvelStore';
export { CorvelProvider, useCorvel, type CorvelContextValue, type CorvelProviderProps } from './CorvelProvider';
