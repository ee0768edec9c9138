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

function shellIcon(Glyph: LucideIcon, name: string) {
  const Icon = (props: IconProps) => <Glyph size={20} strokeWidth={1.8} focusable="false" {...props} />;
  Icon.displayName = name;
  return Icon;
}

export const LayersIcon = shellIcon(Layers, 'LayersIcon');
export const CloudOffIcon = shellIcon(CloudOff, 'CloudOffIcon');
export const ShieldIcon = shellIcon(ShieldCheck, 'ShieldIcon');
export const SpinnerIcon = shellIcon(LoaderCircle, 'SpinnerIcon');
export const CheckCircleIcon = shellIcon(CircleCheck, 'CheckCircleIcon');
export const AlertIcon = shellIcon(CircleExclamationPoint, 'AlertIcon');
export const EyeIcon = shellIcon(Eye, 'EyeIcon');
export const EyeOffIcon = shellIcon(EyeOff, 'EyeOffIcon');
export const SunIcon = shellIcon(Sun, 'SunIcon');
export const MoonIcon = shellIcon(Moon, 'MoonIcon');
export const SearchIcon = shellIcon(Search, 'SearchIcon');
export const MenuIcon = shellIcon(Menu, 'MenuIcon');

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
