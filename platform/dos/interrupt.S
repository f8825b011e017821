// DosInterrupt(Number, Regs): the program's one INT instruction. AX, BX, CX, DX, SI and DI
// come from *Regs; afterwards they go back there with the flags and ES. DS, ES, EBX, ESI,
// EDI and EBP are kept for the compiled code, which relies on DS = ES = SS.
	.code16
	.text
	.globl	DosInterrupt
	.type	DosInterrupt, @function
DosInterrupt:
	movb	4(%esp), %al
	movb	%al, 1f+1		// the number is patched into the INT below
	jmp	0f			// and a jump drops the stale copy from a 386's prefetch queue
0:	pushl	%ebx
	pushl	%esi
	pushl	%edi
	pushl	%ebp
	pushw	%ds
	pushw	%es
	movw	28(%esp), %di		// Regs, past 16 + 4 bytes pushed
	pushw	%di
	movw	0(%di), %ax
	movw	2(%di), %bx
	movw	4(%di), %cx
	movw	6(%di), %dx
	movw	8(%di), %si
	movw	10(%di), %di
	stc
1:	int	$0
	pushw	%di
	pushfw
	movw	4(%esp), %di		// Regs again; SS is still ours whatever the service did to DS
	movw	%ax, %ss:0(%di)
	movw	%bx, %ss:2(%di)
	movw	%cx, %ss:4(%di)
	movw	%dx, %ss:6(%di)
	movw	%si, %ss:8(%di)
	popw	%ss:12(%di)
	popw	%ss:10(%di)
	movw	%es, %ss:14(%di)
	popw	%ax
	popw	%es
	popw	%ds
	popl	%ebp
	popl	%edi
	popl	%esi
	popl	%ebx
	retl
	.size	DosInterrupt, .-DosInterrupt
