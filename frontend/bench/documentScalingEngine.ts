// The entry bench/jsc_scaling.sh bundles for the page's engine.
import { scalingReport } from './documentScaling';

(globalThis as Record<string, unknown>).scalingReport = scalingReport;
