// Full screen for the presenter. The whole page goes full screen and the
// presenter covers it; a page may only ask while it handles the user's
// click or key, so this is called before the (lazily loaded) presenter shows.
export function enterPresenterScreen(doc: Document = document): void {
  if (doc.fullscreenElement || !doc.documentElement.requestFullscreen) return;
  doc.documentElement.requestFullscreen().catch(() => undefined);
}

export function leavePresenterScreen(doc: Document = document): void {
  if (doc.fullscreenElement) doc.exitFullscreen().catch(() => undefined);
}

// Calls `left` once when full screen, entered after this was set up, ends.
export function onPresenterScreenLeft(left: () => void, doc: Document = document): () => void {
  let entered = !!doc.fullscreenElement;
  const onChange = () => {
    if (doc.fullscreenElement) entered = true;
    else if (entered) {
      entered = false;
      left();
    }
  };
  doc.addEventListener('fullscreenchange', onChange);
  return () => doc.removeEventListener('fullscreenchange', onChange);
}
