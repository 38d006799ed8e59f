// Simulate: velkor-nec on the report, its table, checks and charts.
import { $, keep, mark, options, quote, run_job, shared } from '/common.js';

export function setup_simulate() {
  const form = $('simulate-form');
  const save = keep(form, 'velkor-simulate');
  if ($('s-report').value.trim() === '') $('s-report').value = shared.report();
  shared.on_report((t) => { $('s-report').value = t; save(); });
  const command = () => {
    $('s-command').textContent = ['velkor-nec', 'velkor.out', '--svg', ...options(form)].map(quote).join(' ');
  };
  form.addEventListener('input', command);
  command();
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    const report = $('s-report').value;
    mark($('s-report'), report.trim() === '' ? 'no report: design one first, or paste velkor.out here' : '');
    if (report.trim() === '') return;
    await run_job('simulate', { report, args: ['--svg', ...options(form)] }, 's', form);
  });
}
