// Design: the dialogue of velkor as a form, its answer file, velkor's report.
import { $, post, keep, mark, text_link, shared } from '/common.js';

const REAL = /^[+-]?(\d+\.?\d*|\.\d+)([eEdD][+-]?\d+)?$/;
const WHOLE = /^[+-]?\d+$/;

// The value of the input ID, checked as velkor reads it; null when wrong
// (the message is shown next to the input).
function real(id, kind = 'real') {
  const el = $(id);
  const v = el.value.trim();
  const ok = kind === 'whole' ? WHOLE.test(v) : REAL.test(v);
  mark(el, ok ? '' : `'${v}' is not a ${kind === 'whole' ? 'whole' : 'real'} number`);
  return ok ? v : null;
}

function list(id, count) {
  const el = $(id);
  const parts = el.value.split(',').map((s) => s.trim());
  const bad = parts.length !== count ? `give ${count} numbers, separated by commas`
    : (parts.find((p) => !REAL.test(p)) !== undefined ? `'${parts.find((p) => !REAL.test(p))}' is not a real number` : '');
  mark(el, bad);
  return bad ? null : parts.join(' ');
}

// The answer file of the form, in the order velkor asks; null when a value
// is wrong.
function answers() {
  const k = $('d-k').value;
  const typed = $('d-typed').value === 'y';
  const lines = [];
  const fl = real('d-fl'), fu = real('d-fu');
  lines.push(`${fl} ${fu}`, $('d-unit').value, real('d-tau'), k, real('d-sigma'), typed ? 'y' : 'n');
  if (typed) lines.push(`${real('d-k1')} ${real('d-k2')}`);
  lines.push(real('d-n', 'whole'));
  // Each task in turn, as the dialogue asks for it after the last; 0 ends.
  for (const set of task_sets()) {
    const x = set.dataset.suffix;
    const task = $(`d-task${x}`).value;
    if (task === '0') break;
    if (task === '3') lines.push('3', `${real(`d-radius${x}`)} ${real(`d-zfeed${x}`)}`);
    if (task === '4') lines.push('4', real(`d-radius${x}`), real(`d-zant${x}`));
    if (task === '5') lines.push('5', list(`d-pc${x}`, 3));
    if (task === '6') lines.push('6', real(`d-len${x}`), list(`d-counts${x}`, 3));
  }
  lines.push('0');
  return lines.some((l) => l === null || /null/.test(l)) ? null : `${lines.join('\n')}\n`;
}

const task_sets = () => [...document.querySelectorAll('#design .task-set')];

// One more task's fields: a copy of the first, its ids and names ending
// in -N.
function add_task() {
  const first = task_sets()[0];
  const n = task_sets().length + 1;
  const set = first.cloneNode(true);
  set.dataset.suffix = `-${n}`;
  set.querySelector('legend').textContent = `Task ${n}`;
  for (const el of set.querySelectorAll('[id]')) el.id += `-${n}`;
  for (const el of set.querySelectorAll('[name]')) el.name += `-${n}`;
  for (const el of set.querySelectorAll('label[for]')) el.htmlFor += `-${n}`;
  for (const el of set.querySelectorAll('.error')) el.textContent = '';
  $('d-more-tasks').append(set);
  localStorage.setItem('velkor-design-tasks', String(n));
}

function remove_task() {
  const sets = task_sets();
  if (sets.length < 2) return;
  sets[sets.length - 1].remove();
  localStorage.setItem('velkor-design-tasks', String(sets.length - 1));
}

function show_fields() {
  for (const set of task_sets()) {
    const task = set.querySelector('select').value;
    for (const el of set.querySelectorAll('.field.t3, .field.t4, .field.t5, .field.t6'))
      el.classList.toggle('hidden', !el.classList.contains(`t${task}`));
  }
  for (const el of document.querySelectorAll('#design .k12'))
    el.classList.toggle('hidden', $('d-typed').value !== 'y');
  $('d-sigma-label').textContent = $('d-k').value === '2' ? 'Half Apex Angle' : 'Spacing Constant';
}

// Fills the form from the first answers of an answer file, as far as they
// are the form's; the file itself is what runs.
function fill_from(text) {
  const a = text.split('\n').map((l) => l.trim().split(/[\s,]+/));
  const set = (id, v) => { if (v !== undefined && v !== '') $(id).value = v; };
  if (a.length < 7) return;
  set('d-fl', a[0][0]); set('d-fu', a[0][1]); set('d-unit', a[1][0]); set('d-tau', a[2][0]);
  set('d-k', a[3][0] === '1' ? '1' : '2'); set('d-sigma', a[4][0]);
  const typed = /^[yYsSdDjJ]/.test(a[5][0] || '');
  $('d-typed').value = typed ? 'y' : 'n';
  let i = 6;
  if (typed) { set('d-k1', a[6][0]); set('d-k2', a[6][1]); i = 7; }
  set('d-n', a[i][0]);
  show_fields();
}

export function setup_design() {
  const form = $('design-form');
  // The tasks a user had added come back before their values do.
  const tasks = Number(localStorage.getItem('velkor-design-tasks') || '1');
  for (let i = 1; i < Math.min(tasks, 20); ++i) add_task();
  const save = keep(form, 'velkor-design');
  show_fields();
  const regenerate = () => {
    const t = answers();
    if (t !== null) $('d-answers').value = t;
    save();
  };
  if ($('d-answers').value.trim() === '') regenerate();
  $('d-add-task').addEventListener('click', () => { add_task(); show_fields(); regenerate(); });
  $('d-remove-task').addEventListener('click', () => { remove_task(); regenerate(); });
  form.addEventListener('change', (e) => {
    show_fields();
    if (e.target.id !== 'd-answers' && e.target.id !== 'd-upload') regenerate();
  });
  $('d-upload').addEventListener('change', async () => {
    const f = $('d-upload').files[0];
    if (!f) return;
    const text = await f.text();
    fill_from(text);
    $('d-answers').value = text;
    save();
  });
  shared.set_answers = (text) => {
    fill_from(text);
    $('d-answers').value = text;
    save();
    form.requestSubmit();
  };
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    const text = $('d-answers').value;
    $('d-error').textContent = '';
    mark($('d-answers'), '');
    const { status, json } = await post('/api/design', { answers: text });
    $('d-report').textContent = json.report || '';
    $('d-console').textContent = json.console || '';
    const links = $('d-downloads');
    links.textContent = '';
    links.append(text_link('velkor.answers', text), ' ');
    if (status !== 200) {
      mark($('d-answers'), json.error || `status ${status}`);
      return;
    }
    links.append(text_link('velkor.out', json.report));
    shared.set_report(json.report);
  });
}
