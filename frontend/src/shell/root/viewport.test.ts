import { describe, expect, it } from 'vitest';
import { followInteraction, followViewport, type Timers } from './viewport';

function manualTimers() {
  const pending = new Map<number, () => void>();
  let next = 0;
  const timers: Timers = {
    set: (callback) => (pending.set(++next, callback), next),
    clear: (handle) => void pending.delete(handle as number),
  };
  const fire = () => [...pending.entries()].forEach(([id, callback]) => (pending.delete(id), callback()));
  return { timers, fire, count: () => pending.size };
}

describe('viewport properties', () => {
  it('follows the visual viewport in whole pixels', () => {
    const root = document.createElement('div');
    const visual = Object.assign(new EventTarget(), { height: 700.6, offsetTop: 12.4 });
    const view = Object.assign(new EventTarget(), { innerHeight: 800, visualViewport: visual });
    const stop = followViewport(root, view as never);
    expect([root.style.getPropertyValue('--nuvra-visual-viewport-height'), root.style.getPropertyValue('--nuvra-visual-viewport-offset')]).toEqual(['701px', '12px']);
    visual.height = 500;
    visual.dispatchEvent(new Event('resize'));
    expect(root.style.getPropertyValue('--nuvra-visual-viewport-height')).toBe('500px');
    stop();
    visual.height = 300;
    visual.dispatchEvent(new Event('scroll'));
    expect(root.style.getPropertyValue('--nuvra-visual-viewport-height')).toBe('500px');
  });
});

describe('interaction flag', () => {
  it('is set by scrolls and pressed moves, cleared when the timer fires or the pointer lifts', () => {
    const root = document.createElement('div');
    const target = new EventTarget();
    const clock = manualTimers();
    const stop = followInteraction(root, target, clock.timers);
    const move = (buttons: number) => target.dispatchEvent(Object.assign(new Event('pointermove'), { buttons }));

    move(0);
    expect(root.hasAttribute('data-performance-interaction')).toBe(false);
    target.dispatchEvent(new Event('scroll'));
    target.dispatchEvent(new Event('scroll'));
    expect(root.getAttribute('data-performance-interaction')).toBe('true');
    expect(clock.count()).toBe(1);
    clock.fire();
    expect(root.hasAttribute('data-performance-interaction')).toBe(false);

    move(1);
    expect(root.getAttribute('data-performance-interaction')).toBe('true');
    target.dispatchEvent(new Event('pointerup'));
    expect([root.hasAttribute('data-performance-interaction'), clock.count()]).toEqual([false, 0]);
    stop();
    move(1);
    expect(root.hasAttribute('data-performance-interaction')).toBe(false);
  });
});
