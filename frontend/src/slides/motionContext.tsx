// Motion context the slide renderer gives its components.
import { createContext, useContext } from 'react';

export interface AnimationBeat {
  id: string;
  at?: number;
}

export interface MotionContextValue {
  active: boolean;
  reducedMotion: boolean;
  registerBeats(beats: AnimationBeat[]): () => void;
}

// Outside a slide renderer a component is shown still and complete.
export const defaultMotion: MotionContextValue = {
  active: true,
  reducedMotion: true,
  registerBeats: () => () => {},
};

export const MotionContext = createContext<MotionContextValue>(defaultMotion);

export function useMotion(): MotionContextValue {
  return useContext(MotionContext);
}
