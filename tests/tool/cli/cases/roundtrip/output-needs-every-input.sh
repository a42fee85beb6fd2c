# -o writes nothing unless every input succeeded.
use text rand
expect 1 "zarvin: nothere: No such file or directory" zarvin -o all.zrv text nothere rand
absent all.zrv
no_temporaries
