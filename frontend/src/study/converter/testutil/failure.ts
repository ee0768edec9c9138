import { expect } from 'vitest';
import { ConverterError } from '../index';

// The converter error a run ends with; fails the test when it succeeds.
export async function failure(run: () => unknown): Promise<ConverterError> {
  try {
    await run();
  } catch (error) {
    expect(error).toBeInstanceOf(ConverterError);
    return error as ConverterError;
  }
  throw new Error('expected a failure');
}
