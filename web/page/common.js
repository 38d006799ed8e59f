// What every section shares: the API's calls, the entries kept across a
// reload, the errors next to their inputs, a job followed to its end.

export const $ = (id) => document.getElementById(id);

// POSTs BODY as JSON to PATH; the answer's status and JSON.
export async function post(path, body) {
  const r = await fetch(path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  let json = {};
  try { json = await r.json(); } catch (e) { json = { error: `${r.status} ${r.statusText}` }; }
  return { status: r.status, json };
}

// Keeps every named input of FORM in localStorage under KEY, and puts the
// kept values back.
export function keep(form, key) {
  const saved = JSON.parse(localStorage.getItem(key) || '{}');
  for (const el of form.elements) {
    if (!el.name || !(el.name in saved)) continue;
    if (el.type === 'checkbox') el.checked = saved[el.name];
    else el.value = saved[el.name];
  }
  const save = () => {
    const v = {};
    for (const el of form.elements) {
      if (!el.name || el.type === 'file') continue;
      v[el.name] = el.type === 'checkbox' ? el.checked : el.value;
    }
    localStorage.setItem(key, JSON.stringify(v));
  };
  form.addEventListener('input', save);
  form.addEventListener('change', save);
  return save;
}

// Shows MESSAGE next to the input EL (empty: clears it).
export function mark(el, message) {
  const out = $(`${el.id}-error`);
  if (out) out.textContent = message;
  if (message) {
    el.setAttribute('aria-invalid', 'true');
    el.setAttribute('aria-describedby', `${el.id}-error`);
  } else {
    el.removeAttribute('aria-invalid');
  }
}

// A word as a shell would need it written.
export function quote(w) {
  return /^[A-Za-z0-9_.,:=+\-]+$/.test(w) ? w : `'${w.replace(/'/g, "'\\''")}'`;
}

// The words of a "More options" field, split at blanks.
export function words(text) {
  return text.trim() === '' ? [] : text.trim().split(/\s+/);
}

// The option vector of FORM: each filled input with data-option as the
// option and its value, each checked data-flag, then the "More options".
export function options(form) {
  const args = [];
  for (const el of form.elements) {
    if (el.dataset.option && el.value.trim() !== '') args.push(el.dataset.option, el.value.trim());
    if (el.dataset.flag && el.checked) args.push(el.dataset.flag);
  }
  for (const el of form.elements) if (el.dataset.more) args.push(...words(el.value));
  return args;
}

// Puts a program's message next to the input of the option it names, or
// in the section's error line OTHER.
export function place_message(form, message, other) {
  for (const el of form.elements) if (el.id) mark(el, '');
  other.textContent = '';
  const m = /(--[a-z0-9-]+)/.exec(message);
  const el = m && [...form.elements].find((e) => e.dataset.option === m[1] || e.dataset.flag === m[1]);
  if (el) mark(el, message);
  else other.textContent = message;
}

// A download link of a job's file NAME.
export function file_link(job, name) {
  const a = document.createElement('a');
  a.href = `/api/jobs/${job}/files/${encodeURIComponent(name)}`;
  a.download = name;
  a.textContent = name;
  return a;
}

// A download link of TEXT as the file NAME.
export function text_link(name, text) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
  a.download = name;
  a.textContent = name;
  return a;
}

// Runs a job of KIND with BODY and shows it in the section whose elements
// start with PREFIX: progress, output, messages, pictures, downloads.
// Returns the job's last state.
export async function run_job(kind, body, prefix, form) {
  const ui = (s) => $(`${prefix}-${s}`);
  const cancel = form.querySelector('.cancel');
  const submit = form.querySelector('button[type=submit]');
  for (const s of ['output', 'messages', 'charts', 'downloads', 'line', 'error']) ui(s).textContent = '';
  ui('progress').value = 0;
  ui('progress').removeAttribute('value');
  submit.disabled = true;
  const { status, json } = await post(`/api/${kind}`, body);
  if (status !== 202) {
    submit.disabled = false;
    ui('progress').value = 0;
    place_message(form, json.error || `status ${status}`, ui('error'));
    if (json.messages) ui('messages').textContent = json.messages;
    return null;
  }
  place_message(form, '', ui('error'));
  const id = json.job;
  cancel.disabled = false;
  const stop = () => fetch(`/api/jobs/${id}`, { method: 'DELETE' });
  cancel.addEventListener('click', stop, { once: true });
  await new Promise((done) => {
    const events = new EventSource(`/api/jobs/${id}/events`);
    const show = (e) => {
      const j = JSON.parse(e.data);
      ui('command').textContent = j.command;
      ui('line').textContent = `${j.state}, ${j.elapsed.toFixed(1)} s: ${j.line}`;
      if (j.progress !== null) ui('progress').value = j.progress;
    };
    events.addEventListener('progress', show);
    events.addEventListener('end', (e) => { show(e); events.close(); done(); });
    events.onerror = () => { events.close(); done(); };
  });
  cancel.disabled = true;
  cancel.removeEventListener('click', stop);
  submit.disabled = false;
  const j = await (await fetch(`/api/jobs/${id}`)).json();
  ui('progress').value = j.state === 'done' ? 1 : 0;
  ui('command').textContent = j.command;
  ui('output').textContent = j.output;
  ui('messages').textContent = j.messages;
  if (j.state !== 'done') {
    const last = j.messages.trim().split('\n').pop() || `the job ${j.state}`;
    place_message(form, j.state === 'cancelled' ? 'cancelled' : last, ui('error'));
  }
  for (const f of j.files || []) {
    ui('downloads').append(file_link(id, f), ' ');
    if (f.endsWith('.svg')) {
      const fig = document.createElement('figure');
      const img = document.createElement('img');
      img.src = `/api/jobs/${id}/files/${encodeURIComponent(f)}`;
      img.alt = f.replace(/\.svg$/, '').replace(/^velkor-[a-z]+-?/, '') || f;
      const cap = document.createElement('figcaption');
      cap.textContent = f;
      fig.append(img, cap);
      ui('charts').append(fig);
    }
  }
  return j;
}

// The report the sections share: the last one designed (or pasted).
export const shared = {
  listeners: [],
  set_report(text) {
    localStorage.setItem('velkor-report', text);
    for (const f of this.listeners) f(text);
  },
  report() { return localStorage.getItem('velkor-report') || ''; },
  on_report(f) { this.listeners.push(f); },
  set_answers: null,
};
