import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { render } from '../platform/testHarness';
import { Modal } from './Modal';

const press = (target: Element) =>
  act(() => {
    target.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
  });

describe('the one modal', () => {
  it('draws a dialog that has its own card: role, label and children straight in the card, no header', async () => {
    const view = await render(
      <Modal open role="alertdialog" label="¿Eliminar?" card="my-card" showClose={false} onClose={() => undefined}>
        <h2>¿Eliminar?</h2>
      </Modal>,
    );
    const panel = view.host.querySelector('[role="alertdialog"]')!;
    expect(panel.getAttribute('aria-modal')).toBe('true');
    expect(panel.getAttribute('aria-label')).toBe('¿Eliminar?');
    expect(panel.className).toBe('nuvra-modal-card my-card');
    expect([...panel.children].map((child) => child.tagName)).toEqual(['H2']);
    await view.unmount();
  });

  it.each([
    ['closes on a press on the backdrop', true, 1],
    ['keeps a form open on a press on the backdrop', false, 0],
  ])('%s', async (_name, backdropCloses, closes) => {
    const onClose = vi.fn();
    const view = await render(
      <Modal open label="Formulario" card="form-card" showClose={false} backdropCloses={backdropCloses} onClose={onClose}>
        <input />
      </Modal>,
    );
    press(view.host.querySelector('.nuvra-modal-backdrop')!);
    press(view.host.querySelector('input')!);
    expect(onClose).toHaveBeenCalledTimes(closes);
    await view.unmount();
  });

  it.each([
    ['takes Escape before a surface that reads keys itself', true, 1, 0],
    ['leaves a key pressed outside it alone', false, 0, 1],
  ])('%s', async (_name, captureEscape, closes, surfaceSaw) => {
    const onClose = vi.fn();
    const surface = vi.fn();
    document.addEventListener('keydown', surface);
    const view = await render(
      <div style={{ position: 'relative' }}>
        <Modal open title="Atajos" cover="area" captureEscape={captureEscape} onClose={onClose} />
      </div>,
    );
    expect(view.host.querySelector('.nuvra-modal-backdrop')!.classList.contains('nuvra-modal-backdrop--area')).toBe(true);
    act(() => {
      document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    });
    expect([onClose.mock.calls.length, surface.mock.calls.length]).toEqual([closes, surfaceSaw]);
    document.removeEventListener('keydown', surface);
    await view.unmount();
  });
});
