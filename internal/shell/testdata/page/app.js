import { greeting } from './lib/greeting.mjs';
import { methodId } from './lib/ids.mjs';

const state = { greeting, fetchType: null, data: null, loaded: false };
window.smoke = state;
window.methodId = methodId;
const response = await fetch('./data.json');
state.fetchType = response.headers.get('content-type');
state.data = await response.json();
state.loaded = true;
document.getElementById('status').textContent = 'ready';
