// The sign-in and registration screen shown until the session is authenticated.
import { useState, type FormEvent, type ReactNode } from 'react';
import { Button } from '../../ui/Button';
import { AlertIcon, CheckCircleIcon, CloudOffIcon, EyeIcon, EyeOffIcon, LayersIcon, LogoMark, ShieldIcon, SpinnerIcon } from '../../ui/icons';
import { useAuth } from './AuthProvider';
import { failureText } from './session';
import { ACCESS_FALLBACK, RESEND_FALLBACK, asksForVerification, registrationProblem, type SignInMode } from './signInForm';
import './signIn.css';

export const PRIVACY_NOTICE_URL = 'https://brivenco.com/nuvra/privacidad';

const HEADINGS: Record<'login' | 'register' | 'forgot', { title: string; line: string; submit: string }> = {
  login: { title: 'Continúa en tu espacio', line: 'Inicia sesión una vez; después podrás abrir Nuvra sin conexión.', submit: 'Entrar a Nuvra' },
  register: { title: 'Crea tu cuenta Nuvra', line: 'Te enviaremos un correo para verificar tu cuenta.', submit: 'Crear mi cuenta' },
  forgot: { title: 'Recupera tu cuenta', line: 'Te enviaremos un enlace seguro para crear una nueva contraseña.', submit: 'Enviar enlace de recuperación' },
};

const BENEFITS: { icon: ReactNode; title: string; detail: string }[] = [
  { icon: <LayersIcon />, title: 'Todo en un mismo lugar', detail: 'Documentos, notas y presentaciones' },
  { icon: <CloudOffIcon />, title: 'Continúa sin conexión', detail: 'Tu trabajo sigue disponible sin internet' },
  { icon: <ShieldIcon />, title: 'Sesión protegida', detail: 'Guardada de forma segura en tu equipo' },
];

export function SignInScreen() {
  const auth = useAuth();
  const [mode, setMode] = useState<SignInMode>('login');
  const [displayName, setDisplayName] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [showPassword, setShowPassword] = useState(false);
  const [busy, setBusy] = useState(false);
  const [formError, setFormError] = useState('');
  const [success, setSuccess] = useState('');

  const switchMode = (next: SignInMode) => {
    setMode(next);
    setFormError('');
    setSuccess('');
    setPassword('');
    setConfirmation('');
  };

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy) return;
    setFormError('');
    if (mode === 'register') {
      const problem = registrationProblem(displayName, password, confirmation);
      if (problem) {
        setFormError(problem);
        return;
      }
    }
    setBusy(true);
    try {
      if (mode === 'login') {
        await auth.login(email, password);
        setPassword('');
      } else if (mode === 'register') {
        const confirmed = await auth.register({ displayName, email, password });
        setEmail(confirmed.email);
        setSuccess(confirmed.message);
        setPassword('');
        setConfirmation('');
        setMode('verify');
      } else if (mode === 'forgot') {
        setSuccess(await auth.requestPasswordReset(email));
        setMode('resetSent');
      }
    } catch (failure) {
      const message = failureText(failure, ACCESS_FALLBACK);
      if (mode === 'login' && asksForVerification(message)) {
        setSuccess(message);
        setMode('verify');
      } else {
        setFormError(message);
      }
    } finally {
      setBusy(false);
    }
  };

  const resend = async () => {
    setBusy(true);
    setFormError('');
    try {
      setSuccess(await auth.requestEmailVerification(email));
    } catch (failure) {
      setFormError(failureText(failure, RESEND_FALLBACK));
    } finally {
      setBusy(false);
    }
  };

  let panel: ReactNode;
  if (auth.status === 'checking') {
    panel = (
      <div className="nuvra-signin__state" aria-live="polite">
        <span className="nuvra-signin__spinner">
          <SpinnerIcon />
        </span>
        <h2>Abriendo tu espacio</h2>
        <p>Estamos leyendo de forma segura la sesión guardada en este equipo.</p>
      </div>
    );
  } else if (auth.status === 'unavailable') {
    panel = (
      <div className="nuvra-signin__state">
        <span className="nuvra-signin__state-icon" data-tone="error">
          <AlertIcon />
        </span>
        <h2>No pudimos abrir la sesión local</h2>
        <p role="alert">{auth.error}</p>
        <Button fullWidth onClick={() => void auth.retry()}>
          Volver a intentar
        </Button>
      </div>
    );
  } else if (mode === 'verify') {
    panel = (
      <div className="nuvra-signin__state">
        <span className="nuvra-signin__state-icon" data-tone="success">
          <CheckCircleIcon />
        </span>
        <h2>Revisa tu correo</h2>
        <p>
          Enviamos el enlace de verificación a <strong>{email}</strong>. Ábrelo para activar tu cuenta y después regresa a Nuvra.
        </p>
        {success ? <p className="nuvra-signin__success" role="status">{success}</p> : null}
        {formError ? <p className="nuvra-signin__error" role="alert">{formError}</p> : null}
        <div className="nuvra-signin__actions">
          <Button fullWidth onClick={() => switchMode('login')}>
            Ya confirmé mi correo
          </Button>
          <Button fullWidth variant="secondary" disabled={busy} onClick={() => void resend()}>
            {busy ? 'Enviando…' : 'Reenviar correo'}
          </Button>
        </div>
      </div>
    );
  } else if (mode === 'resetSent') {
    panel = (
      <div className="nuvra-signin__state">
        <span className="nuvra-signin__state-icon" data-tone="success">
          <CheckCircleIcon />
        </span>
        <h2>Revisa tu correo</h2>
        {success ? <p className="nuvra-signin__success" role="status">{success}</p> : null}
        <Button fullWidth onClick={() => switchMode('login')}>
          Volver a iniciar sesión
        </Button>
      </div>
    );
  } else {
    const heading = HEADINGS[mode];
    const passwordToggle = (
      <button
        type="button"
        className="nuvra-signin__reveal"
        aria-label={showPassword ? 'Ocultar contraseña' : 'Mostrar contraseña'}
        title={showPassword ? 'Ocultar contraseña' : 'Mostrar contraseña'}
        onClick={() => setShowPassword((shown) => !shown)}
      >
        {showPassword ? <EyeOffIcon /> : <EyeIcon />}
      </button>
    );
    panel = (
      <form className="nuvra-signin__form" onSubmit={(event) => void submit(event)}>
        <header>
          <h2>{heading.title}</h2>
          <p>{heading.line}</p>
        </header>
        {mode !== 'forgot' ? (
          <div className="nuvra-signin__switch" role="group" aria-label="Acceso a Nuvra">
            <button type="button" aria-pressed={mode === 'login'} onClick={() => mode !== 'login' && switchMode('login')}>
              Inicia Sesión
            </button>
            <button type="button" aria-pressed={mode === 'register'} onClick={() => mode !== 'register' && switchMode('register')}>
              Crea tu cuenta
            </button>
          </div>
        ) : null}
        {mode === 'register' ? (
          <label className="nuvra-signin__field">
            <span>Nombre visible</span>
            <input name="displayName" type="text" required autoComplete="name" placeholder="Tu nombre" value={displayName} onChange={(e) => setDisplayName(e.target.value)} />
          </label>
        ) : null}
        <label className="nuvra-signin__field">
          <span>Correo electrónico</span>
          <input name="email" type="email" required autoComplete="email" placeholder="nombre@ejemplo.com" value={email} onChange={(e) => setEmail(e.target.value)} />
        </label>
        {mode !== 'forgot' ? (
          <label className="nuvra-signin__field">
            <span>Contraseña</span>
            <span className="nuvra-signin__secret">
              <input
                name="password"
                type={showPassword ? 'text' : 'password'}
                required
                autoComplete={mode === 'register' ? 'new-password' : 'current-password'}
                placeholder={mode === 'register' ? 'Mínimo 12 caracteres' : 'Tu contraseña'}
                value={password}
                onChange={(e) => setPassword(e.target.value)}
              />
              {passwordToggle}
            </span>
          </label>
        ) : null}
        {mode === 'login' ? (
          <Button variant="link" className="nuvra-signin__forgot" onClick={() => switchMode('forgot')}>
            ¿Olvidaste tu contraseña?
          </Button>
        ) : null}
        {mode === 'register' ? (
          <label className="nuvra-signin__field">
            <span>Confirmar contraseña</span>
            <input
              name="confirmation"
              type={showPassword ? 'text' : 'password'}
              required
              autoComplete="new-password"
              placeholder="Repite tu contraseña"
              value={confirmation}
              onChange={(e) => setConfirmation(e.target.value)}
            />
          </label>
        ) : null}
        {formError ? <p className="nuvra-signin__error" role="alert">{formError}</p> : null}
        {mode === 'register' ? (
          <p className="nuvra-signin__privacy">
            Brivenco trata tu nombre, tu correo y los datos de tu sesión para crear y proteger tu cuenta Nuvra. Consulta el{' '}
            <a href={PRIVACY_NOTICE_URL} target="_blank" rel="noopener noreferrer">
              aviso de privacidad
            </a>
            .
          </p>
        ) : null}
        <Button type="submit" fullWidth disabled={busy}>
          {busy ? 'Conectando…' : heading.submit}
        </Button>
        {mode === 'forgot' ? (
          <Button variant="ghost" fullWidth onClick={() => switchMode('login')}>
            Volver a iniciar sesión
          </Button>
        ) : null}
        <p className="nuvra-signin__note">Tu contraseña nunca se guarda. La sesión cifrada se conserva en el llavero del sistema para trabajar sin conexión.</p>
      </form>
    );
  }

  return (
    <main className="nuvra-signin">
      <section className="nuvra-signin__intro">
        <LogoMark size={44} label="Nuvra" />
        <p className="nuvra-signin__kicker">Tu espacio de trabajo</p>
        <h1>Haz espacio para el trabajo importante.</h1>
        <p className="nuvra-signin__lead">Documentos, notas y presentaciones en un solo lugar. Disponible incluso cuando no hay conexión.</p>
        <ul className="nuvra-signin__benefits">
          {BENEFITS.map((benefit) => (
            <li key={benefit.title}>
              <span className="nuvra-signin__benefit-icon">{benefit.icon}</span>
              <span>
                <strong>{benefit.title}</strong>
                <small>{benefit.detail}</small>
              </span>
            </li>
          ))}
        </ul>
      </section>
      <section className="nuvra-signin__panel">
        <p className="nuvra-signin__badge">
          <ShieldIcon />
          Sesión protegida en este equipo
        </p>
        {panel}
      </section>
    </main>
  );
}
