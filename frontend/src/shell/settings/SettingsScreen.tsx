// The settings screen: account, AI providers and local models, appearance,
// background and updates. Its decisions live in the plain modules beside it.
import { Fragment, useCallback, useEffect, useMemo, useReducer, useRef, useState, type ReactNode } from 'react';
import { platform as defaultPlatform } from '../../platform';
import type { PlatformAdapter } from '../../platform/types';
import { AVATARS, useAuth } from '../account';
import { AnimatedBackground, type BackgroundPreferences, type BackgroundTheme } from '../backgrounds';
import { GradientBackground } from '../backgrounds/GradientBackground';
import { TunnelBackground } from '../backgrounds/TunnelBackground';
import { WavesBackground } from '../backgrounds/WavesBackground';
import { WorkspaceFrame } from '../TopBar';
import type { Theme } from '../../ui/theme';
import { useUpdates } from '../updates';
import {
  aiReducer,
  canSaveKey,
  checkSearchKeys,
  deleteProviderKey,
  initialAiState,
  INSTALL_PROGRESS_EVENT,
  installModel,
  loadCatalog,
  MASKED_KEY,
  ONLINE_PROVIDERS,
  pauseInstall,
  removeModel,
  saveProviderKey,
  SEARCH_PROVIDERS,
  type AiContext,
  type AiState,
  type ProviderRow,
} from './aiSettings';
import {
  BACKGROUND_CHOICES,
  chooseGradientPalette,
  chooseKind,
  chooseTunnelPalette,
  gradientPalettes,
  isGradientPaletteActive,
  isTunnelPaletteActive,
  setBreathing,
  tunnelPalettes,
  tunnelPreview,
} from './backgroundChoices';
import { activeModels, aiBadge, isProviderConfigured, modelCard, modelDescription, modelDetails, offeredModels, progressView, type CatalogModel } from './models';
import { accountStatusText, defaultCloudAddress, deviceNameOr, displayNameOr, emailLinePieces, emailOr, resolveSection, serviceLine, SETTINGS_SECTIONS, type SettingsSectionId } from './sections';
import { updateSectionView } from './updateSection';
import { userMessage } from '../../platform/userErrors';
import './settings.css';

export interface SettingsScreenProps {
  initialSection?: SettingsSectionId | string;
  theme: Theme;
  background: BackgroundPreferences;
  showRulers: boolean;
  onToggleTheme(): void;
  onToggleRulers(): void;
  onBack(): void;
  onBackgroundChange(next: BackgroundPreferences): void;
  adapter?: PlatformAdapter;
  cloudAddress?: string;
}

function SectionHeader({ eyebrow, title, description, badge }: { eyebrow: string; title: string; description: string; badge?: string }) {
  return (
    <header className="nuvra-settings__header">
      <div>
        <small>{eyebrow}</small>
        <h1>{title}</h1>
        <p>{description}</p>
      </div>
      {badge && <span className="nuvra-settings__badge">{badge}</span>}
    </header>
  );
}

function Switch({ label, checked, onChange }: { label: string; checked: boolean; onChange(): void }) {
  return <button type="button" role="switch" aria-checked={checked} aria-label={label} className="nuvra-settings__switch" onClick={onChange} />;
}

// The address the backend really uses; the build's default only without one.
function useServiceAddress(given: string | undefined, adapter: PlatformAdapter | undefined): string | null {
  const [asked, setAsked] = useState<string | null>(null);
  useEffect(() => {
    if (given || !adapter?.account.serviceAddress) return;
    let live = true;
    adapter.account
      .serviceAddress()
      .then((value) => live && setAsked(value || defaultCloudAddress()))
      .catch(() => live && setAsked(defaultCloudAddress()));
    return () => {
      live = false;
    };
  }, [given, adapter]);
  return given ?? (adapter?.account.serviceAddress ? asked : defaultCloudAddress());
}

function AccountSection({ cloudAddress, adapter }: { cloudAddress?: string; adapter?: PlatformAdapter }) {
  const { session, avatarId, avatarSrc, setAvatarId, logout } = useAuth();
  const address = useServiceAddress(cloudAddress, adapter);
  const [closing, setClosing] = useState(false);
  const [error, setError] = useState('');
  const user = session?.user;
  const onLogout = async () => {
    setClosing(true);
    setError('');
    try {
      await logout();
    } catch (failure) {
      setError(userMessage(failure, 'No fue posible cerrar la sesión.'));
      setClosing(false);
    }
  };
  return (
    <section>
      <SectionHeader eyebrow="Tu espacio" title="Perfil y cuenta" description="Esta es la identidad conectada a Nuvra Cloud y protegida por el llavero de este equipo." />
      <button type="button" onClick={() => void onLogout()} disabled={closing}>
        {closing ? 'Cerrando…' : 'Cerrar sesión'}
      </button>
      {error && <p role="alert">{error}</p>}
      <div className="nuvra-settings__card">
        <img src={avatarSrc} alt="" width={56} height={56} />
        <strong>{displayNameOr(user?.displayName)}</strong>
        <EmailAddress address={emailOr(user?.email)} />
        <span>Cuenta conectada a Nuvra Cloud</span>
        <span className="nuvra-settings__tag">{accountStatusText(user?.status ?? '')}</span>
      </div>
      <fieldset className="nuvra-settings__card">
        <legend>Avatar de perfil</legend>
        <p>Elige cómo apareces en Nuvra.</p>
        {AVATARS.map((avatar) => (
          <label key={avatar.id}>
            <input type="radio" name="nuvra-avatar" checked={avatar.id === avatarId} onChange={() => setAvatarId(avatar.id)} aria-label={avatar.label} />
            <img src={avatar.src} alt="" width={40} height={40} />
          </label>
        ))}
      </fieldset>
      <label>
        Nombre visible
        <input readOnly value={user?.displayName ?? ''} />
      </label>
      <label>
        Correo de cuenta
        <input readOnly value={user?.email ?? ''} />
      </label>
      <p>Tu contraseña y los tokens de sesión nunca se guardan en el navegador ni dentro de tus documentos.</p>
      <div className="nuvra-settings__grid">
        <div className="nuvra-settings__card">
          <strong>Dispositivo</strong>
          <span>{deviceNameOr(session?.deviceName)}</span>
          <span>La sesión se renueva automáticamente.</span>
          <span className="nuvra-settings__tag">Activo</span>
        </div>
        <div className="nuvra-settings__card">
          <strong>Servicio</strong>
          <span>Nuvra Cloud</span>
          <span>{serviceLine(address)}</span>
          <span className="nuvra-settings__tag">En línea</span>
        </div>
      </div>
    </section>
  );
}

function ProviderKeyRow({ row, configured, desktop, state, ctx }: { row: ProviderRow; configured: boolean; desktop: boolean; state: AiState; ctx: AiContext }) {
  const busy = state.savingId !== '';
  return (
    <div className="nuvra-settings__row">
      <span className="nuvra-settings__mark" aria-hidden="true">
        {row.mark}
      </span>
      <div>
        <strong>{row.name}</strong>
        <span>{configured ? (desktop ? 'Clave guardada en este equipo' : 'Clave cifrada y guardada en Nuvra Cloud') : row.description}</span>
      </div>
      <input
        type={state.showKeys ? 'text' : 'password'}
        aria-label={`API key de ${row.name}`}
        placeholder={configured ? MASKED_KEY : row.placeholder}
        value={state.keys[row.id] ?? ''}
        autoComplete="off"
        onChange={(event) => ctx.dispatch({ type: 'key', id: row.id, value: event.target.value })}
      />
      <button type="button" disabled={!canSaveKey(state, row.id)} onClick={() => void saveProviderKey(ctx, row)}>
        {state.savingId === row.id ? 'Guardando…' : 'Guardar'}
      </button>
      {configured && (
        <button type="button" disabled={busy} onClick={() => void deleteProviderKey(ctx, row)}>
          Eliminar
        </button>
      )}
    </div>
  );
}

function ModelCard({ model, state, ctx }: { model: CatalogModel; state: AiState; ctx: AiContext }) {
  const card = modelCard(model, state.installingId);
  const progress = state.installingId === model.id ? state.progress[model.id] : undefined;
  const view = progress ? progressView(model, progress) : null;
  const onAction = () => {
    if (card.action === 'pause') void pauseInstall(ctx, model.id);
    else if (card.action === 'download') void installModel(ctx, model);
  };
  const actionable = card.action === 'pause' || (card.action === 'download' && state.installingId === '');
  return (
    <article className="nuvra-settings__card" data-model={model.id}>
      <strong>{model.name}</strong>
      <p>{modelDescription(model)}</p>
      <small>{modelDetails(model)}</small>
      {view && (
        <div>
          <span>{view.message}</span> <span>{view.percentText}</span>
          <progress max={100} value={view.percent} aria-label={view.label} />
          {view.sizeLine && <small>{view.sizeLine}</small>}
        </div>
      )}
      <button type="button" disabled={!actionable} onClick={onAction}>
        {card.actionLabel}
      </button>
      {card.removable && (
        <button type="button" disabled={state.installingId !== ''} onClick={() => void removeModel(ctx, model)}>
          Quitar
        </button>
      )}
    </article>
  );
}

function AiSection({ adapter }: { adapter: PlatformAdapter }) {
  const desktop = adapter.capabilities.isDesktop;
  const [state, dispatch] = useReducer(aiReducer, undefined, initialAiState);
  const stateRef = useRef(state);
  stateRef.current = state;
  const ctx = useMemo<AiContext>(() => ({ ai: adapter.ai, dispatch, getState: () => stateRef.current }), [adapter]);

  useEffect(() => {
    void loadCatalog(ctx);
    void checkSearchKeys(ctx);
    if (!desktop) return;
    return adapter.on(INSTALL_PROGRESS_EVENT, (data) => dispatch({ type: 'progress', data }));
  }, [adapter, ctx, desktop]);

  const configuredCount = ONLINE_PROVIDERS.filter((row) => isProviderConfigured(state.catalog, row.id)).length;
  const active = activeModels(state.catalog);
  const offered = offeredModels(state.catalog);
  return (
    <section>
      <SectionHeader
        eyebrow="Copiloto Nuvra"
        title="Inteligencia artificial"
        description={
          desktop
            ? 'Configura proveedores online y administra los modelos locales que usarán tus documentos.'
            : 'Conecta tu propia API key para usar el copiloto desde la PWA. Nuvra Cloud cifra la clave y hace las solicitudes sin exponerla al navegador.'
        }
        badge={aiBadge(state.catalog, desktop, configuredCount)}
      />
      {state.status && (
        <p className="nuvra-settings__status" role="status">
          {state.status}
        </p>
      )}
      <div className="nuvra-settings__card">
        <h2>Proveedores online</h2>
        <p>
          {desktop
            ? 'Las claves se guardan en el keychain del sistema y no se envían a Nuvra.'
            : 'La clave se envía una sola vez por HTTPS, se cifra en Nuvra Cloud y nunca vuelve a mostrarse ni se guarda en este dispositivo.'}
        </p>
        <label>
          {state.showKeys ? 'Ocultar claves' : 'Mostrar claves'}
          <Switch label={state.showKeys ? 'Ocultar claves' : 'Mostrar claves'} checked={state.showKeys} onChange={() => dispatch({ type: 'showKeys' })} />
        </label>
        {ONLINE_PROVIDERS.map((row) => (
          <ProviderKeyRow key={row.id} row={row} configured={isProviderConfigured(state.catalog, row.id)} desktop={desktop} state={state} ctx={ctx} />
        ))}
      </div>
      <div className="nuvra-settings__card">
        <h2>Búsqueda web</h2>
        <p>
          El modo "Investigación" ya busca en internet sin configurar nada: usa DuckDuckGo de forma gratuita. Estas claves son opcionales y mejoran los resultados, porque
          DuckDuckGo bloquea buena parte de las búsquedas automáticas. Firecrawl es la más recomendada: además de buscar, entrega el contenido de cada página ya listo para
          citar.
        </p>
        {SEARCH_PROVIDERS.map((row) => (
          <ProviderKeyRow key={row.id} row={row} configured={state.searchStored[row.id] === true} desktop={desktop} state={state} ctx={ctx} />
        ))}
      </div>
      <div className="nuvra-settings__card">
        <h2>Modelos activos</h2>
        <p>{desktop ? 'Estos modelos ya están instalados y disponibles para el chat.' : 'Estos modelos están disponibles con los proveedores que configuraste.'}</p>
        <button type="button" onClick={() => void loadCatalog(ctx)}>
          Actualizar
        </button>
        {active.length === 0 ? (
          <p>{desktop ? 'Aún no tienes modelos locales activos.' : 'Agrega una API key de OpenAI, DeepSeek u OpenCode Go para activar el copiloto.'}</p>
        ) : (
          active.map((model) => <ModelCard key={model.id} model={model} state={state} ctx={ctx} />)
        )}
      </div>
      {desktop && (
        <div className="nuvra-settings__card">
          <h2>Catálogo de Nuvra</h2>
          <p>Modelos curados que puedes descargar desde la aplicación.</p>
          {offered.length === 0 ? <p>El catálogo no está disponible todavía.</p> : offered.map((model) => <ModelCard key={model.id} model={model} state={state} ctx={ctx} />)}
        </div>
      )}
    </section>
  );
}

function Preview({ kind, theme, background }: { kind: BackgroundPreferences['kind']; theme: BackgroundTheme; background: BackgroundPreferences }) {
  const dark = theme === 'dark';
  let content: ReactNode = null;
  if (kind === 'tunnel')
    content = (
      <div style={{ position: 'absolute', inset: 0, background: dark ? '#090a0f' : '#eef2fb' }}>
        <div style={{ position: 'absolute', inset: 0, opacity: dark ? 0.58 : 0.32 }}>
          <TunnelBackground colors={background.tunnel} theme={theme} reducedMotion={false} />
        </div>
      </div>
    );
  if (kind === 'gradient')
    content = (
      <div style={{ position: 'absolute', inset: 0, transform: 'scale(1.25)' }}>
        <GradientBackground gradient={background.gradient} reducedMotion={false} />
      </div>
    );
  if (kind === 'waves') content = <WavesBackground theme={theme} reducedMotion={false} />;
  return (
    <div className="nuvra-settings__preview" data-kind={kind} aria-hidden="true" style={kind === 'minimal' ? { background: dark ? '#000' : '#fff' } : undefined}>
      {content}
    </div>
  );
}

function PersonalizationSection({ theme, background, onChange }: { theme: BackgroundTheme; background: BackgroundPreferences; onChange(next: BackgroundPreferences): void }) {
  return (
    <section>
      <SectionHeader eyebrow="Tu espacio" title="Personalización" description="Elige el ambiente visual de Nuvra y ajusta su estilo." />
      <div className="nuvra-settings__card">
        <h2>Estilo de fondo</h2>
        <p>La selección se aplica a Inicio, Corvel y Configuración.</p>
        <div className="nuvra-settings__grid" role="radiogroup" aria-label="Estilo de fondo">
          {BACKGROUND_CHOICES.map((choice) => (
            <button
              key={choice.kind}
              type="button"
              role="radio"
              aria-checked={background.kind === choice.kind}
              className="nuvra-settings__choice"
              onClick={() => onChange(chooseKind(background, choice.kind))}
            >
              <Preview kind={choice.kind} theme={theme} background={background} />
              <strong>{choice.label}</strong>
              <span>{choice.description}</span>
            </button>
          ))}
        </div>
      </div>
      {background.kind === 'tunnel' && (
        <div className="nuvra-settings__card">
          <h2>Estilo del túnel</h2>
          <p>Paletas precargadas para los cables y pulsos.</p>
          {tunnelPalettes(theme).map((palette) => (
            <button key={palette.id} type="button" aria-pressed={isTunnelPaletteActive(background, palette)} onClick={() => onChange(chooseTunnelPalette(background, palette))}>
              <span className="nuvra-settings__swatch" style={{ background: tunnelPreview(palette) }} aria-hidden="true" />
              {palette.name}
            </button>
          ))}
        </div>
      )}
      {background.kind === 'gradient' && (
        <div className="nuvra-settings__card">
          <h2>Estilo del gradiente</h2>
          <p>Paletas precargadas para el recorrido radial.</p>
          {gradientPalettes(theme).map((palette) => (
            <button key={palette.id} type="button" aria-pressed={isGradientPaletteActive(background, palette)} onClick={() => onChange(chooseGradientPalette(background, palette))}>
              <span className="nuvra-settings__swatch" style={{ background: `linear-gradient(90deg, ${palette.colors.join(', ')})` }} aria-hidden="true" />
              {palette.name}
            </button>
          ))}
          <div className="nuvra-settings__row">
            <div>
              <strong>Respiración suave</strong>
              <span>Anima sutilmente la amplitud del fondo.</span>
            </div>
            <Switch label="Activar respiración" checked={background.gradient.breathing} onChange={() => onChange(setBreathing(background, !background.gradient.breathing))} />
          </div>
        </div>
      )}
    </section>
  );
}

function UpdatesSection() {
  const { status, progress, busy, selfUpdate, check, install, restart } = useUpdates();
  if (!selfUpdate) {
    return (
      <section>
        <SectionHeader
          eyebrow="Producto"
          title="Actualizaciones"
          description="Microsoft Store administra de forma segura las actualizaciones de esta instalación."
          badge="Microsoft Store"
        />
        <div className="nuvra-settings__card">
          <strong>Actualizaciones administradas por Microsoft Store</strong>
          <p>Recibirás las nuevas versiones automáticamente desde tu biblioteca de Microsoft Store.</p>
        </div>
      </section>
    );
  }
  const view = updateSectionView(status, progress, busy);
  const run = view.button.action === 'restart' ? restart : view.button.action === 'install' ? install : check;
  return (
    <section>
      <SectionHeader eyebrow="Producto" title="Actualizaciones" description="Descarga versiones firmadas directamente desde Nuvra Cloud." badge={view.badge} />
      <div className="nuvra-settings__card">
        <strong>{view.title}</strong>
        <p>{view.description}</p>
        {view.showProgress && <progress max={100} value={progress ?? 0} aria-label="Progreso de la actualización" />}
        <button type="button" disabled={view.button.disabled} onClick={() => void run()}>
          {view.button.label}
        </button>
      </div>
      <div className="nuvra-settings__card">
        <strong>Canal de actualizaciones</strong>
        <p>Las versiones estables son recomendadas para tu trabajo diario.</p>
        <span className="nuvra-settings__tag">Estable</span>
      </div>
    </section>
  );
}

// An address wraps only between its pieces; a piece wider than the line
// ends in an ellipsis, and the tooltip holds the whole address.
function EmailAddress({ address }: { address: string }) {
  return (
    <span className="nuvra-settings__email" title={address}>
      {emailLinePieces(address).map((piece, i) => (
        <Fragment key={i}>
          {i > 0 && <wbr />}
          {piece}
        </Fragment>
      ))}
    </span>
  );
}

export function SettingsScreen(props: SettingsScreenProps) {
  const { theme, background, adapter = defaultPlatform } = props;
  const [section, setSection] = useState<SettingsSectionId>(() => resolveSection(props.initialSection));
  useEffect(() => setSection(resolveSection(props.initialSection)), [props.initialSection]);
  const { session, avatarSrc } = useAuth();
  const noop = useCallback(() => {}, []);
  return (
    <div className="nuvra-settings" data-theme={theme}>
      <AnimatedBackground preferences={background} theme={theme} />
      <WorkspaceFrame theme={theme} onToggleTheme={props.onToggleTheme} onOpenSettings={noop} status="Configuración">
        <div className="nuvra-settings__layout">
          <aside className="nuvra-settings__side">
            <div className="nuvra-settings__profile">
              <img src={avatarSrc} alt="" width={40} height={40} />
              <strong>{displayNameOr(session?.user.displayName)}</strong>
              <EmailAddress address={emailOr(session?.user.email)} />
            </div>
            <button type="button" onClick={props.onBack}>
              Volver al inicio
            </button>
            <nav aria-label="Secciones de configuración">
              {SETTINGS_SECTIONS.map((item) => (
                <button key={item.id} type="button" aria-current={item.id === section ? 'page' : undefined} onClick={() => setSection(item.id)}>
                  <strong>{item.label}</strong>
                  <small>{item.description}</small>
                </button>
              ))}
            </nav>
            <small>Cuenta protegida por el llavero del sistema.</small>
          </aside>
          <main className="nuvra-settings__main">
            {section === 'account' && <AccountSection cloudAddress={props.cloudAddress} adapter={adapter} />}
            {section === 'ai' && <AiSection adapter={adapter} />}
            {section === 'appearance' && (
              <section>
                <SectionHeader eyebrow="Tu espacio" title="Apariencia" description="Adapta la experiencia de edición a tu forma de trabajar." />
                <div className="nuvra-settings__row">
                  <div>
                    <strong>Tema de la aplicación</strong>
                    <span>{theme === 'dark' ? 'Oscuro' : 'Claro'}</span>
                  </div>
                  <Switch label="Cambiar tema" checked={theme === 'dark'} onChange={props.onToggleTheme} />
                </div>
                <div className="nuvra-settings__row">
                  <div>
                    <strong>Reglas del editor</strong>
                    <span>Mostrar medidas y guías en documentos imprimibles.</span>
                  </div>
                  <Switch label="Mostrar reglas" checked={props.showRulers} onChange={props.onToggleRulers} />
                </div>
              </section>
            )}
            {section === 'personalization' && <PersonalizationSection theme={theme} background={background} onChange={props.onBackgroundChange} />}
            {section === 'updates' && <UpdatesSection />}
          </main>
        </div>
      </WorkspaceFrame>
    </div>
  );
}
