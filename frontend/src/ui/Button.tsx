// The page's button: icon and label in an inner element that pulses on hover.
import { useRef, type ButtonHTMLAttributes, type PointerEvent, type ReactNode } from 'react';
import { pulsePlan, shouldPulse } from './buttonPulse';
import './button.css';

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: string;
  fullWidth?: boolean;
  icon?: ReactNode;
  now?: () => number;
}

function coarsePointerOnly(): boolean {
  try {
    return typeof window.matchMedia === 'function' && window.matchMedia('(hover: none) and (pointer: coarse)').matches;
  } catch {
    return false;
  }
}

export function Button({ variant = 'primary', fullWidth = false, icon, children, type = 'button', className, onPointerEnter, now = performance.now.bind(performance), ...rest }: ButtonProps) {
  const inner = useRef<HTMLSpanElement>(null);
  const lastPulse = useRef<number | null>(null);

  const pulse = (event: PointerEvent<HTMLButtonElement>) => {
    onPointerEnter?.(event);
    const element = inner.current;
    const at = now();
    if (!element || !shouldPulse({ disabled: Boolean(rest.disabled), coarsePointerOnly: coarsePointerOnly(), now: at, lastPulseAt: lastPulse.current })) return;
    if (typeof element.animate !== 'function') return;
    const fontSize = parseFloat(getComputedStyle(element).fontSize);
    const plan = pulsePlan(element.offsetWidth, element.offsetHeight, fontSize);
    if (!plan) return;
    lastPulse.current = at;
    element.animate(plan.keyframes, { duration: plan.durationMs, easing: 'linear' });
  };

  return (
    <button
      {...rest}
      type={type}
      className={className ? `nuvra-button ${className}` : 'nuvra-button'}
      data-variant={variant}
      data-full-width={fullWidth ? 'true' : 'false'}
      onPointerEnter={pulse}
    >
      <span ref={inner} className="nuvra-button__inner">
        {icon ? (
          <span className="nuvra-button__icon" aria-hidden="true">
            {icon}
          </span>
        ) : null}
        <span className="nuvra-button__label">{children}</span>
      </span>
    </button>
  );
}
