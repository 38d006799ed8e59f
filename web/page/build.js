// Build: velkor-build's cut list, drilling table, drawing and PDF.
import { $, keep, options, quote, run_job, shared } from '/common.js';

export function setup_build() {
  const form = $('build-form');
  keep(form, 'velkor-build');
  const command = () => {
    $('b-command').textContent = ['velkor-build', 'velkor.out', '--svg', '--pdf', ...options(form)].map(quote).join(' ');
  };
  form.addEventListener('input', command);
  command();
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    const report = $('s-report').value || shared.report();
    if (report.trim() === '') {
      $('b-error').textContent = 'no report: design one first';
      return;
    }
    await run_job('build', { report, args: ['--svg', '--pdf', ...options(form)] }, 'b', form);
  });
}
