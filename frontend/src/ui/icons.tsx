// Line icons of the shell, drawn in the current text colour. Each takes the
// icon set's props; without any it keeps the shell's size and stroke.
import {
  CircleCheck,
  CircleExclamationPoint,
  CloudOff,
  Eye,
  EyeOff,
  Layers,
  LoaderCircle,
  Menu,
  Moon,
  Search,
  ShieldCheck,
  Sun,
  type LucideIcon,
  type LucideProps,
} from 'lucide-react';

export type IconProps = LucideProps;

// An icon of the set at a size of the interface's; the workspace chrome's are smaller.
export function fromGlyph(Glyph: LucideIcon, name: string, size = 20) {
  const Icon = (props: IconProps) => <Glyph size={size} strokeWidth={1.8} focusable="false" {...props} />;
  Icon.displayName = name;
  return Icon;
}

export const LayersIcon = fromGlyph(Layers, 'LayersIcon');
export const CloudOffIcon = fromGlyph(CloudOff, 'CloudOffIcon');
export const ShieldIcon = fromGlyph(ShieldCheck, 'ShieldIcon');
export const SpinnerIcon = fromGlyph(LoaderCircle, 'SpinnerIcon');
export const CheckCircleIcon = fromGlyph(CircleCheck, 'CheckCircleIcon');
export const AlertIcon = fromGlyph(CircleExclamationPoint, 'AlertIcon');
export const EyeIcon = fromGlyph(Eye, 'EyeIcon');
export const EyeOffIcon = fromGlyph(EyeOff, 'EyeOffIcon');
export const SunIcon = fromGlyph(Sun, 'SunIcon');
export const MoonIcon = fromGlyph(Moon, 'MoonIcon');
export const SearchIcon = fromGlyph(Search, 'SearchIcon');
export const MenuIcon = fromGlyph(Menu, 'MenuIcon');

// The product's mark: two overlapping rounded sheets. It is ours, so it is
// drawn here rather than taken from the icon set.
export function LogoMark({ size = 32, label }: { size?: number; label?: string }) {
  const labelled = label ? { role: 'img', 'aria-label': label } : { 'aria-hidden': true };
  return (
    <svg viewBox="0 0 32 32" width={size} height={size} focusable={false} {...labelled}>
      <rect x="3" y="6" width="18" height="22" rx="5" fill="#617bff" opacity="0.45" />
      <rect x="10" y="3" width="19" height="23" rx="5" fill="#617bff" />
      <path d="M15 19V10l7 9v-9" fill="none" stroke="#fff" strokeWidth="2.2" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}
