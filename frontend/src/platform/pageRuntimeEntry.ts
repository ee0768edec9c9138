// The page runtime's script as the shell injects it (vite.runtime.config.ts).
import { installPageRuntime } from './pageRuntime';

installPageRuntime(window);
