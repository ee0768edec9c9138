// The entry bench/jsc_scaling.sh bundles for the page's engine.
import { SIZES, summaryOfRounds, timeOperations } from './documentScaling';

Object.assign(globalThis, { SIZES, summaryOfRounds, timeOperations });
