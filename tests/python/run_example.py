"""Runs an example script and checks its exit status and its output.

    run_example.py PATTERN SCRIPT ARGS...

Passes when SCRIPT ends with status 0 and its standard output matches the regular
expression PATTERN (searched, dots matching line ends too).
"""

import re
import subprocess
import sys


def main(argv):
    pattern, script, args = argv[1], argv[2], argv[3:]
    result = subprocess.run([sys.executable, script] + args, capture_output=True, text=True,
                            timeout=120)
    sys.stdout.write(result.stdout)
    sys.stderr.write(result.stderr)
    if result.returncode != 0:
        print(f"run_example: {script} ended with status {result.returncode}", file=sys.stderr)
        return 1
    if not re.search(pattern, result.stdout, re.DOTALL):
        print(f"run_example: the output does not match {pattern!r}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
