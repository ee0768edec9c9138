// The workspace's top bar and the frame that places it above a screen.
import type { ChangeEvent, ReactNode } from 'react';
import { useAuth } from './account/AuthProvider';
import { profileName } from './account/session';
import { LogoMark, MenuIcon, MoonIcon, SearchIcon, SunIcon } from '../ui/icons';
import type { Theme } from '../ui/theme';
import './topBar.css';

export interface TopBarProps {
  theme: Theme;
  onToggleTheme(): void;
  onOpenSettings(): void;
  status?: string;
  statusTone?: string;
  search?: string;
  onSearchChange?(value: string): void;
}

export function TopBar({ theme, onToggleTheme, onOpenSettings, status, statusTone = 'muted', search, onSearchChange }: TopBarProps) {
  const { session, avatarSrc } = useAuth();
  const label = status?.trim() ? status : 'Listo';
  return (
    <header className="nuvra-topbar">
      <div className="nuvra-topbar__brand">
        <LogoMark size={28} />
        <span>
          <strong>Nuvra</strong>
          <small>Tu espacio de trabajo</small>
        </span>
      </div>
      <label className="nuvra-topbar__search">
        <SearchIcon />
        <input
          type="search"
          placeholder="Buscar documentos"
          aria-label="Buscar documentos"
          value={search}
          onChange={onSearchChange ? (event: ChangeEvent<HTMLInputElement>) => onSearchChange(event.target.value) : undefined}
          readOnly={search !== undefined && !onSearchChange}
        />
        <kbd aria-hidden="true">/</kbd>
      </label>
      <div className="nuvra-topbar__actions">
        <span className="nuvra-topbar__status" data-tone={statusTone}>
          <span className="nuvra-topbar__dot" aria-hidden="true" />
          <span>{label}</span>
        </span>
        <button type="button" className="nuvra-topbar__icon-button" title="Cambiar tema" aria-label="Cambiar tema" onClick={onToggleTheme}>
          {theme === 'dark' ? <MoonIcon /> : <SunIcon />}
        </button>
        <button type="button" className="nuvra-topbar__profile" onClick={onOpenSettings}>
          <img src={avatarSrc} alt="Avatar de perfil" width={28} height={28} />
          <span>{profileName(session?.user)}</span>
          <MenuIcon />
        </button>
      </div>
    </header>
  );
}

export interface WorkspaceFrameProps extends TopBarProps {
  children?: ReactNode;
}

export function WorkspaceFrame({ children, ...bar }: WorkspaceFrameProps) {
  return (
    <div className="nuvra-workspace" data-theme={bar.theme}>
      <TopBar {...bar} />
      <div className="nuvra-workspace__content">{children}</div>
    </div>
  );
}
