# A full disk is a clear error, never a short output reported as success.
use text
zarvin -c text > /dev/full
