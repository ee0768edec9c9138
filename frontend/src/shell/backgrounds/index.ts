export { AnimatedBackground, type AnimatedBackgroundProps } from './AnimatedBackground';
export * from './preferences';
